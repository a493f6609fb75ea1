-- More Databricks fragments.

select * from __ref('fct_orders_semi_anti') distribute by customer_id sort by order_ts desc;

select customer_id, collect_list(struct(order_ts, total_amount)) as history from __ref('fct_orders_semi_anti') group by customer_id;

select inline(array(struct(1, 'a'), struct(2, 'b'))) as (id, label);

select id, explode_outer(tags) as tag from __ref('dim_products');

select * from __ref('events') where event_date between '2024-01-01' and '2024-01-31' and event_name in ('a', 'b') limit 1000;

select date_add(current_date(), -1) as yesterday, to_date('2024-03-01', 'yyyy-MM-dd') - 1 as leap_check, current_timestamp()::date as today;

select transform(user_id, event_name) using 'python3 sessionize.py' as (user_id, session_id) from __ref('stg_events')
