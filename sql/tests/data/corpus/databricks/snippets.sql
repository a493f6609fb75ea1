-- Shorter Databricks / Spark SQL models, one statement each.

select * from __ref('fct_orders') tablesample (10 percent);

select explode(sequence(to_date('2024-01-01'), to_date('2024-12-31'), interval 1 day)) as calendar_date;

select customer_id, first(order_id) ignore nulls over (partition by customer_id order by order_ts) as first_order
from __ref('fct_orders');

select `order id`, `total amount` from __source('legacy', 'Orders Export') where `total amount` > 0;

select a.*, b.score from __ref('a') a left outer join __ref('b') b on a.id = b.id and b.score rlike '^[0-9]+$';

select explode(map('a', 1, 'b', 2)) as (letter, number);

select * from values (1, 'one'), (2, 'two') as numbers(n, word);

select user_id, count(*) as events
from __ref('stg_events__exploded')
group by user_id
having count(*) > 10
cluster by user_id;

select window(event_ts, '10 minutes').start as window_start, count(*) as events
from __ref('stg_events__exploded')
group by window(event_ts, '10 minutes');

select
    current_date() - interval 7 days as week_ago,
    date_trunc('MONTH', current_timestamp()) as month_start,
    make_date(2024, 2, 29) as leap_day,
    try_divide(10, 0) as safe_ratio,
    ifnull(null, 'fallback') as fallback
from range(1);

select
    account_id,
    !is_deleted as is_live,
    array(plan_code, addon_code,) as codes
from __ref('stg_billing__accounts')
where !is_test_account and (! (mrr > 0) or churned_at is not null);
