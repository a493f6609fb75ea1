with customers as (
    select * from __ref('stg_shop__customers')
),

orders as (
    select * from __ref('int_orders_enriched')
),

addresses as (
    select * from __ref('stg_shop__addresses')
),

order_stats as (
    select
        customer_id,
        min(created_at_et) as first_order_at,
        max(created_at_et) as most_recent_order_at,
        count(*) as lifetime_orders,
        sum(net_paid_amount) as lifetime_value,
        avg(net_paid_amount) as average_order_value,
        median(net_paid_amount) as median_order_value,
        max_by(sales_channel, created_at_et) as latest_channel,
        mode(sales_channel) as favourite_channel
    from orders
    group by customer_id
),

latest_address as (
    select
        customer_id,
        city,
        region,
        country_code,
        postal_code
    from addresses
    where address_type = 'shipping'
    qualify row_number() over (partition by customer_id order by updated_at desc nulls last) = 1
),

final as (
    select
        c.customer_id,
        c.email_hash,
        initcap(c.first_name) || ' ' || initcap(c.last_name) as full_name,
        c.signup_date,
        c.customer_segment,
        a.city,
        a.region,
        a.country_code,
        s.first_order_at,
        s.most_recent_order_at,
        zeroifnull(s.lifetime_orders) as lifetime_orders,
        zeroifnull(s.lifetime_value) as lifetime_value,
        s.average_order_value,
        s.median_order_value,
        s.latest_channel,
        s.favourite_channel,
        case
            when s.lifetime_orders is null then 'prospect'
            when s.lifetime_orders = 1 then 'one_time'
            when datediff('day', s.most_recent_order_at, current_timestamp()) > 365 then 'lapsed'
            when s.lifetime_value >= 1000 then 'vip'
            else 'repeat'
        end as lifecycle_stage,
        ntile(10) over (order by s.lifetime_value desc nulls last) as value_decile
    from customers c
    left join order_stats s using (customer_id)
    left join latest_address a using (customer_id)
)

select * exclude (email_hash) rename (full_name as customer_name)
from final
