-- More Postgres fragments: column definition lists, locking clauses, nested comments.

select line.sku, line.quantity, line.unit_price
from __ref('stg_shop__orders') as o,
     json_to_recordset(o.line_items) as line(sku text, quantity integer, unit_price numeric(12, 2));

select kv.key, kv.value
from __ref('stg_app__settings') s
cross join lateral jsonb_each_text(s.settings) as kv;

select *
from jsonb_to_recordset('[{"id": 1, "label": "a"}]'::jsonb) as (id int, label varchar(20));

select job_id, payload
from __ref('job_queue')
where status = 'ready'
order by enqueued_at
for update skip locked
limit 10;

select q.job_id
from (select job_id from __ref('job_queue') where status = 'ready' for no key update nowait) as q;

select a.account_id, b.balance
from __ref('accounts') a
join __ref('balances') b using (account_id)
for share of a for key share of b;

select d.day, d.day_number, b.booking_id
from generate_series(date '2024-01-01', date '2024-03-31', interval '1 day') with ordinality as d(day, day_number)
left join __ref('stg_bookings') b
  on (b.check_in, b.check_out) overlaps (d.day, d.day + interval '1 day');

select region, channel, product_line, sum(revenue) as revenue
from __ref('fct_sales')
group by distinct rollup (region, channel), rollup (region, product_line);

select /* outer note /* inner note */ still the outer note */ count(*) as n
from __ref('fct_orders')
where payload is json value;

-- Nearest stores to each customer (pgvector and PostGIS operators), with a trigram
-- match on the name.
select
    c.customer_id,
    s.store_id,
    c.location <-> s.location as distance_m,
    c.taste_embedding <#> s.profile_embedding as taste_score
from __ref('stg_customers') as c
cross join lateral (
    select store_id, location, profile_embedding
    from __ref('stg_stores') as st
    where st.name <% c.favourite_store_name
        and st.name operator(pg_catalog.~*) '^[a-z]'
    order by c.location <-> st.location
    limit 3
) as s
where c.region_box &&& s.location
    and json_serialize(c.preferences returning text) is not null
    and c.signup_at is not null;

select
    order_id,
    concat_ws(variadic array[street, city, postcode]) as address_line,
    substring(order_code for 4 from 2) as branch_code,
    jsonb '{"source": "legacy"}' || metadata as metadata
from substring('ORD-2024-0001' from 5) as prefix, __ref('stg_orders');
