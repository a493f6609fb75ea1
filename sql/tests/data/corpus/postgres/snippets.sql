-- Shorter Postgres models, one statement each.

select * from __ref('stg_app__users') tablesample bernoulli (5) repeatable (7);

select code, label, sort_order
from (values ('new', 'New', 1), ('active', 'Active', 2), ('churned', 'Churned', 3)) as statuses(code, label, sort_order);

select user_id, created_at
from __ref('stg_app__users')
where created_at >= date_trunc('month', now()) - interval '3 months'
  and created_at < date_trunc('month', now())
  and email not ilike '%@acme.test';

select account_id from __ref('accounts_2023')
intersect
select account_id from __ref('accounts_2024')
except all
select account_id from __ref('accounts_closed');

select
    age(now(), created_at) as account_age,
    justify_interval(now() - created_at) as account_age_justified,
    extract(year from age(birth_date)) as age_years,
    make_date(2024, 1, 1) + generate_series(0, 6) as first_week
from __ref('stg_app__users');

select id, tags
from __ref('stg_app__posts')
where tags && array['sql', 'analytics']::text[]
  and not tags @> array['draft']
  and array_position(tags, 'featured') is not null;

select order_id, total
from __ref('fct_orders')
where (customer_id, order_date) in (select customer_id, max(order_date) from __ref('fct_orders') group by customer_id);

select
    customer_id,
    total,
    total > all (select avg(total) from __ref('fct_orders') group by region) as above_every_region,
    total >= some (select total from __ref('fct_orders_top')) as in_top_band
from __ref('fct_orders');

select
    coalesce(a.day, b.day) as day,
    a.signups,
    b.cancellations,
    a.signups is not distinct from b.cancellations as flat_day
from __ref('daily_signups') a
natural full join __ref('daily_cancellations') b;

select word, count(*) as uses
from __ref('stg_support__messages'),
    lateral regexp_split_to_table(lower(body), '\s+') as word
where length(word) > 3
group by word
order by uses desc
limit 100 offset 0;

select
    ts::date as day,
    width_bucket(response_ms, 0, 2000, 20) as latency_bucket,
    count(*)
from __ref('stg_api__requests')
group by cube (ts::date, width_bucket(response_ms, 0, 2000, 20));

select product_id, price, price::money as price_money, round(price * 1.2, 2)::numeric(10, 2) as price_with_vat
from __ref('dim_products')
order by price desc nulls last, product_id;

select
    id,
    json_value(attributes, '$.plan' returning text default 'free' on empty) as plan,
    json_query(attributes, '$.features' returning jsonb with wrapper error on empty error on error) as features,
    json_exists(attributes, '$.trial ? (@ == true)') as on_trial,
    json_object(key 'id' value id, 'email' value email format json without unique returning jsonb) as user_doc,
    json_objectagg(k value v null on null with unique keys) as attrs
from __ref('stg_app__users')
group by id, attributes, email;
